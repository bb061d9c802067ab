/* Does nothing but return 0, so the program reports success. */
int main(void)
{
	return 0;
}
label:
	goto label;
