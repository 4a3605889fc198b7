out\ $$1.QVK out\ $$1.h: my\ pic\#1.BMP
